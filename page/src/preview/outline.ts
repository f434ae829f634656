import { query } from '../dom';
import { store } from '../page-store';
import type { OutlineItem } from '../preview';
import type { Tab } from '../tab';
import { captureView, renderView } from '../workspace/view';
import { scrollToId } from './heading-jump';
import { loadPreviewModule } from './module';

// Left padding of an outline entry: 12 px, and 12 more for each level below the first.
const INDENT_PX = 12;
// Entries made per task: tens of thousands of headings made at once held the page. Each task's
// entries go into a part of their own that is laid out only near the screen: WebKit otherwise
// lays out the whole list again for every part added, seconds for a long one.
const ENTRIES_PER_TASK = 500;
// About the height of an entry, for the parts not laid out yet.
const ENTRY_PX = 34;

let filling = 0; // the latest fill of the outline: an earlier one stops
let shownFor: Tab | null = null; // the tab whose headings the outline shows

/**
 * Fills `#headings` with one button per heading of `tab`, or "暂无标题"; a long list a part per
 * task, the first part at once.
 */
export function renderOutline(items: OutlineItem[], tab: Tab | null = store.active): void {
  const fill = ++filling;
  shownFor = tab;
  const headings = query('#headings');
  headings.replaceChildren();
  if (items.length === 0) {
    const empty = document.createElement('p');
    empty.className = 'outline-empty';
    empty.textContent = '暂无标题';
    headings.append(empty);
    return;
  }
  let firstPart: Element | null = null;
  const addFrom = (from: number) => {
    // A newer fill, or the list emptied meanwhile (another tab, or none, on view): stop.
    if (fill !== filling || (firstPart && firstPart.parentNode !== headings)) return;
    const to = Math.min(items.length, from + ENTRIES_PER_TASK);
    const part = document.createElement('div');
    part.className = 'outline-part';
    part.style.containIntrinsicSize = `auto ${(to - from) * ENTRY_PX}px`;
    for (const item of items.slice(from, to)) {
      const button = document.createElement('button');
      button.textContent = item.text;
      button.style.paddingLeft = `${INDENT_PX + (item.level - 1) * INDENT_PX}px`;
      button.addEventListener('click', () => void goToHeading(item.id, tab));
      part.append(button);
    }
    headings.append(part);
    firstPart ??= part;
    if (to < items.length) setTimeout(addFrom, 0, to);
  };
  addFrom(0);
}

/**
 * Empties the outline when it shows another tab's headings: those of `tab` are still being found,
 * and until then the outline shows none.
 */
export function keepOutlineFor(tab: Tab): void {
  if (shownFor === tab) return;
  ++filling;
  shownFor = tab;
  query('#headings').replaceChildren();
}

async function goToHeading(id: string, owner: Tab | null): Promise<void> {
  const tab = store.active;
  if (!tab || tab !== owner) return;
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
