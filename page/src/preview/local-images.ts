import { callHost } from '../host-bridge';
import { state } from '../page-state';

/** Gives the read view's local images their data from the host; an answer of a later render is dropped. */
export function loadLocalImages(images: Iterable<HTMLImageElement>, generation: number): void {
  for (const image of images) {
    callHost<string>('read_image_data', { path: image.dataset.localPath }).then(
      (url) => {
        if (generation === state.renderGeneration) image.src = url;
      },
      () => {
        image.classList.add('unavailable-image');
        image.title = '无法读取本地图片';
      },
    );
  }
}
