// The entry script: builds the page in a fixed order, then starts the run.
import { applyPreferences, pageStorage, wirePreferenceButtons } from './apply-preferences';
import { query } from './dom';
import { startDiskWatcher } from './disk-watcher';
import { iconUrl } from './icon';
import { reloadFromDisk, startUp } from './lifecycle';
import { state } from './page-state';
import { watchStore } from './page-store';
import { readPreferences } from './preferences';
import { mountTemplate } from './workspace/elements';
import { renderIndicators } from './workspace/indicators';
import { onShortcut } from './workspace/shortcuts';
import { showDraftsFailure } from './workspace/status';
import { wireOutlineButton, wireWorkspaceButtons } from './workspace/wiring';
// Editor tools, preview and image handling.
import { wireFindPanel } from './editor/find-panel';
import { wireFormatBar } from './editor/format-bar';
import { installEditorTools } from './editor/install';
import { wireEditorListeners } from './editor/listeners';
import { wirePasteKey } from './editor/paste-key';
import { wirePrimarySelection } from './editor/primary-selection';
import { wireEditorDrop, wireImageInput } from './images/image-drop';
import { wireImageSettings } from './images/image-settings';
import { wireEditorPaste } from './images/paste';
import { wirePreviewLayout } from './preview/layout';
import { wirePreviewLinks } from './preview/links';

mountTemplate(iconUrl);
state.preferences = readPreferences(pageStorage());
// The store only announces its changes; the workspace draws them.
watchStore({ changed: renderIndicators, recoveryFailed: showDraftsFailure });

// Listeners, in this order. The editor tools attach their editor listeners first and their find
// panel and format bar after the preferences; the image handling attaches its folder button
// after the workspace buttons and its input, paste and drop listeners after the editor tools;
// the preview attaches its link clicks before the key map.
installEditorTools();
wireEditorListeners();
wirePrimarySelection();
wirePasteKey();
wireWorkspaceButtons();
wireImageSettings();
query('#reload').addEventListener('click', () => void reloadFromDisk());
wireOutlineButton();
wirePreferenceButtons();
applyPreferences();
wireFindPanel();
wireFormatBar();
wireImageInput();
wireEditorPaste();
wireEditorDrop();
wirePreviewLinks();
wirePreviewLayout();
window.addEventListener('keydown', onShortcut);
startDiskWatcher();

void startUp();
