import { query } from '../dom';
import { store } from '../page-store';
import type { OutlineItem } from '../preview';
import { captureView, renderView } from '../workspace/view';
import { scrollToId } from './layout';
import { loadPreviewModule } from './module';

// Left padding of an outline entry: 12 px, and 12 more for each level below the first.
const INDENT_PX = 12;

/** Fills `#headings` with one button per heading, or "暂无标题". */
export function renderOutline(items: OutlineItem[]): void {
  const headings = query('#headings');
  headings.replaceChildren();
  if (items.length === 0) {
    const empty = document.createElement('p');
    empty.className = 'outline-empty';
    empty.textContent = '暂无标题';
    headings.append(empty);
    return;
  }
  for (const item of items) {
    const button = document.createElement('button');
    button.textContent = item.text;
    button.style.paddingLeft = `${INDENT_PX + (item.level - 1) * INDENT_PX}px`;
    button.addEventListener('click', () => void goToHeading(item.id));
    headings.append(button);
  }
}

async function goToHeading(id: string): Promise<void> {
  const tab = store.active;
  if (!tab) return;
  if (tab.mode !== 'read') {
    captureView();
    tab.mode = 'read';
    renderView();
    // The render just started waits on the same module and was queued first.
    await loadPreviewModule();
    await new Promise((resolve) => requestAnimationFrame(resolve));
  }
  scrollToId(id);
}
