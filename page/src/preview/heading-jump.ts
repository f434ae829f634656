// Jumps of the read view to an element of the document: a heading the outline or a link names.
import { preview } from '../workspace/elements';
import { currentLayout, isActive } from './active-layout';
import { schedule } from './follow-screen';
import { holdPlaces, inView, measure, pieceHolding, showPiece, type Layout } from './layout-pieces';

/**
 * Scrolls the element with this id to the top of the read view. A heading's id ("heading-" and
 * its number) that the pieces laid out lack has its piece laid out first, in its place; other
 * ids are never in other pieces, as the renderer gives ids to headings only, and a number past
 * the last heading lays out nothing.
 */
export function scrollToId(id: string): void {
  const layout = currentLayout();
  const found = findById(id);
  if (found) {
    if (layout) layout.moved = true;
    found.scrollIntoView({ block: 'start' });
    return;
  }
  const heading = /^heading-([1-9][0-9]*)$/.exec(id);
  if (layout && heading) void showHeading(layout, Number(heading[1]), id);
}

async function showHeading(layout: Layout, number: number, id: string): Promise<void> {
  const jump = ++layout.jump;
  await layout.ready;
  const headingStarts = layout.structure?.headingStarts ?? [];
  if (!isActive(layout) || layout.jump !== jump || !inView(layout) || number > headingStarts.length) return;
  const piece = pieceHolding(layout, headingStarts[number - 1]);
  if (!piece) return;
  if (!piece.shown) {
    showPiece(layout, piece);
    measure(layout, piece);
    holdPlaces(layout);
  }
  const target = findById(id, piece.element);
  if (!target) return;
  layout.moved = true;
  target.scrollIntoView({ block: 'start' });
  schedule();
}

function findById(id: string, within: Element = preview): Element | undefined {
  return [...within.querySelectorAll('[id]')].find((element) => element.id === id);
}
