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

// Listeners in a fixed order: the editor tools and the image handling hook in at their places.
wireWorkspaceButtons();
query('#reload').addEventListener('click', () => void reloadFromDisk());
wireOutlineButton();
wirePreferenceButtons();
applyPreferences();
window.addEventListener('keydown', onShortcut);
startDiskWatcher();

void startUp();
