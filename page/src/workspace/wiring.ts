import { query } from '../dom';
import { callHost } from '../host-bridge';
import { failureText } from '../records';
import { newDocument, openDocuments, saveActive, toggleMode, toggleOutline } from './actions';
import { showStatus } from './status';

function onClick(selector: string, action: () => void): void {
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
  onClick('#toggle', toggleMode);
}

/** The outline button, wired after the image-folder and reload buttons. */
export function wireOutlineButton(): void {
  onClick('#outline-toggle', toggleOutline);
}
