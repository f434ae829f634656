// The image-folder dialog of the toolbar.
import { query } from '../dom';
import { callHost } from '../host-bridge';
import { store } from '../page-store';
import { failureText } from '../records';
import { confirmChoice } from '../workspace/dialog';
import { showStatus } from '../workspace/status';
import { webImageReferences } from './reference';
import { saveWebImages } from './web-images';

/** Shows the image folder; offers to change it or to download the active text's web images. */
export async function showImageSettings(): Promise<void> {
  try {
    const folder = await callHost<string>('image_directory', { choose: false });
    const choice = await confirmChoice(
      '默认图片保存目录',
      `${folder}\n粘贴图片直接保存到此目录；更换目录不移动已有图片。`,
      [
        ['cancel', '关闭'],
        ['discard', '保存文中网络图片'],
        ['save', '更改目录'],
      ],
    );
    if (choice === 'discard') {
      const tab = store.active;
      if (!tab) return;
      const references = webImageReferences(tab.text);
      if (references.length === 0) showStatus('当前文档没有待保存的网页图片');
      else await saveWebImages(tab, references);
    } else if (choice === 'save') {
      const chosen = await callHost<string>('image_directory', { choose: true });
      showStatus(`图片保存目录：${chosen}`);
    }
  } catch (failure) {
    showStatus(failureText(failure));
  }
}

export function wireImageSettings(): void {
  query('#image-settings').addEventListener('click', () => void showImageSettings());
}
