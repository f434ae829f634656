import { callHost } from '../host-bridge';
import { failureText } from '../records';
import { preview } from '../workspace/elements';
import { showStatus } from '../workspace/status';
import { scrollToId } from './heading-jump';

/**
 * Link clicks in the read view never navigate the page: anchors scroll, web addresses open
 * outside through the host, everything else does nothing.
 */
export function onPreviewClick(event: MouseEvent): void {
  const link = (event.target as Element | null)?.closest?.('a');
  if (!link) return;
  event.preventDefault();
  const href = link.getAttribute('href') ?? '';
  if (href.startsWith('#')) {
    if (href.length > 1) scrollToId(href.slice(1));
  } else if (/^https?:\/\//i.test(href)) {
    callHost('open_link', { url: href }).catch((failure) => showStatus(failureText(failure)));
  }
}

export function wirePreviewLinks(): void {
  preview.addEventListener('click', onPreviewClick);
}
