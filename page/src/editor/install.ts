// Hooks the editor tools, the preview and the image handling into the workspace.
import { installExtensions } from '../workspace/extensions';
import { refreshOutline, renderPreview } from '../preview/render-preview';
import { applyFormat } from './format-bar';
import { openFind } from './find-panel';
import { undoOrRedo } from './undo';

export function installEditorTools(): void {
  installExtensions({
    renderPreview,
    // A failed module load leaves the outline as it was.
    refreshOutline: (tab) => void refreshOutline(tab).catch(() => undefined),
    openFind,
    undoOrRedo,
    applyFormat,
  });
}
