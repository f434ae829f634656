import { query } from '../dom';
import { store } from '../page-store';
import { newDocument, openDocuments, saveActive } from './actions';
import { closeTab } from './close-tab';
import { editor } from './elements';
import { extensions } from './extensions';
import { activateTab } from './view';

/** The page's keyboard map: every shortcut takes Ctrl or Meta. */
export function onShortcut(event: KeyboardEvent): void {
  if (event.isComposing) return;
  if (query<HTMLDialogElement>('#confirm').open) return;
  if (!event.ctrlKey && !event.metaKey) return;

  const inEditor = editor.hasFocus;
  switch (shortcutKey(event)) {
    case 's':
      void saveActive(event.shiftKey);
      break;
    case 'o':
      void openDocuments();
      break;
    case 'n':
      newDocument();
      break;
    case 'w':
      if (store.active) void closeTab(store.active);
      break;
    case 'f':
      extensions.openFind();
      break;
    case 'h':
      extensions.openFind();
      query('#replace-text').focus();
      break;
    case 'tab':
      cycleTabs(event.shiftKey ? -1 : 1);
      break;
    case 'z':
      if (!inEditor) return;
      extensions.undoOrRedo(event.shiftKey);
      break;
    case 'y':
      if (!inEditor) return;
      extensions.undoOrRedo(true);
      break;
    case 'b':
      if (!inEditor) return;
      extensions.applyFormat('bold');
      break;
    case 'i':
      if (!inEditor) return;
      extensions.applyFormat('italic');
      break;
    case 'k':
      if (!inEditor) return;
      extensions.applyFormat('link');
      break;
    case 'enter':
      if (!store.active) return;
      query('#toggle').click();
      break;
    default:
      return;
  }
  event.preventDefault();
}

// Keys that WebKitGTK names otherwise than the key map: with Shift held, Tab arrives as GDK's
// ISO_Left_Tab, named "Unidentified", and only its code still says Tab.
const namedByCode: Record<string, string> = { Tab: 'tab' };

/** The key's name as the key map spells it: lower case, a letter the same with or without Shift. */
export function shortcutKey(event: KeyboardEvent): string {
  if (event.key === 'Unidentified') return namedByCode[event.code] ?? 'unidentified';
  return event.key.toLowerCase();
}

function cycleTabs(step: number): void {
  const count = store.tabs.length;
  if (count === 0) return;
  const current = store.tabs.findIndex((tab) => tab.id === store.activeId);
  const next = store.tabs[(current + step + count) % count];
  if (next) activateTab(next.id);
}
