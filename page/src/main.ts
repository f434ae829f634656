// The entry script: builds the page in a fixed order, then starts the run.
import { applyPreferences, pageStorage, wirePreferenceButtons } from './apply-preferences';
import { query } from './dom';
import { startDiskWatcher } from './disk-watcher';
import { iconUrl } from './icon';
import { reloadFromDisk, startUp } from './lifecycle';
import { state } from './page-state';
import { readPreferences } from './preferences';
import { mountTemplate } from './workspace/elements';
import { onShortcut } from './workspace/shortcuts';
import { wireOutlineButton, wireWorkspaceButtons } from './workspace/wiring';

mountTemplate(iconUrl);
state.preferences = readPreferences(pageStorage());

// Listeners, in this order. The editor tools attach their editor listeners first and their find
// panel and format bar after the preferences; the image handling attaches its folder button
// after the workspace buttons and its input, paste and drop listeners after the editor tools;
// the preview attaches its link clicks before the key map.
wireWorkspaceButtons();
query('#reload').addEventListener('click', () => void reloadFromDisk());
wireOutlineButton();
wirePreferenceButtons();
applyPreferences();
window.addEventListener('keydown', onShortcut);
startDiskWatcher();

void startUp();
