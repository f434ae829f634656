import { query } from '../dom';
import { callHost } from '../host-bridge';
import { failureText } from '../records';
import { store } from '../page-store';
import { newDocument, openDocuments, saveActive, toggleMode, toggleOutline } from './actions';
import { closeTab } from './close-tab';
import { showStatus } from './status';
import { activateClickedTab, routeEarlierKey } from './tab-click-order';
import { keepFocusOnTabPress } from './tab-focus';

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
  // A tab is chosen by the press of the mouse button: typing in a large text redraws the strip
  // between the press and the release, which then make no click.
  query('#tabs').addEventListener('mousedown', (event) => {
    keepFocusOnTabPress(event);
    const id = tabNameId(event);
    if (event.button === 0 && id !== undefined) activateClickedTab(id, event);
  });
  window.addEventListener('keydown', routeEarlierKey, true);
  onClick('#tabs', (event: Event) => {
    const button = (event.target as Element).closest('.tab-name, .tab-close');
    const id = button?.closest<HTMLElement>('.tab')?.dataset.id;
    if (!button || id === undefined) return;
    if (button.classList.contains('tab-name')) {
      // A click of the mouse was taken at its press; the keyboard's still comes here.
      if ((event as MouseEvent).detail === 0) activateClickedTab(id, event);
      return;
    }
    const tab = store.tabs.find((candidate) => candidate.id === id);
    if (tab) void closeTab(tab);
  });
  // The strip only scrolls sideways, which the engine does for a sideways wheel alone: an
  // ordinary wheel turned over it scrolls it too.
  query('#tabs').addEventListener(
    'wheel',
    (event: WheelEvent) => {
      if (Math.abs(event.deltaY) <= Math.abs(event.deltaX)) return;
      const strip = event.currentTarget as HTMLElement;
      strip.scrollLeft += event.deltaY * wheelStep(event, strip);
    },
    { passive: true },
  );
}

// Pixels per unit of a wheel event's delta.
function wheelStep(event: WheelEvent, strip: HTMLElement): number {
  if (event.deltaMode === WheelEvent.DOM_DELTA_LINE) return 40;
  if (event.deltaMode === WheelEvent.DOM_DELTA_PAGE) return strip.clientWidth;
  return 1;
}

function tabNameId(event: Event): string | undefined {
  return (event.target as Element).closest('.tab-name')?.closest<HTMLElement>('.tab')?.dataset.id;
}

/** The outline button, wired after the image-folder and reload buttons. */
export function wireOutlineButton(): void {
  onClick('#outline-toggle', toggleOutline);
}
