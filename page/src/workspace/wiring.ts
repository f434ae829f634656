import { query } from '../dom';
import { callHost } from '../host-bridge';
import { failureText } from '../records';
import { store } from '../page-store';
import { newDocument, openDocuments, saveActive, toggleMode, toggleOutline } from './actions';
import { closeTab } from './close-tab';
import { showStatus } from './status';
import { keepFocusOnTabPress } from './tab-focus';
import { activateTab } from './view';

function onClick(selector: string, action: (event: Event) => void): void {
  query(selector).addEventListener('click', action);
}

/** The workspace's own buttons. */
export function wireWorkspaceButtons(): void {
  for (const id of ['#open', '#empty-open']) onClick(id, () => void openDocuments());
  for (const id of ['#new', '#new-tab', '#empty-new']) onClick(id, newDocument);
  onClick('#save', () => void saveActive());
  for (const id of ['#save-as', '#conflict-save-as']) onClick(id, () => void saveActive(true));
  onClick('#default-apps', () => {
    callHost('open_default_apps').catch((failure) => showStatus(failureText(failure)));
  });
  onClick('#toggle', () => void toggleMode());
  wireTabStrip();
}

// The strip is rebuilt on every change, so its tabs' buttons are served from the strip itself.
function wireTabStrip(): void {
  query('#tabs').addEventListener('mousedown', keepFocusOnTabPress);
  onClick('#tabs', (event: Event) => {
    const button = (event.target as Element).closest('.tab-name, .tab-close');
    const id = button?.closest<HTMLElement>('.tab')?.dataset.id;
    if (!button || id === undefined) return;
    if (button.classList.contains('tab-name')) {
      activateTab(id);
      return;
    }
    const tab = store.tabs.find((candidate) => candidate.id === id);
    if (tab) void closeTab(tab);
  });
}

/** The outline button, wired after the image-folder and reload buttons. */
export function wireOutlineButton(): void {
  onClick('#outline-toggle', toggleOutline);
}
