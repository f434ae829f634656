/**
 * Replaces each table with merged cells by a `pre` of its rows, one line per row with the
 * cells' trimmed text between " | ". Gives the number of tables replaced, nested ones included.
 */
export function flattenComplexTables(container: Element): number {
  let count = 0;
  for (const table of [...container.querySelectorAll('table')]) {
    if (!isComplex(table)) continue;
    count += 1;
    const pre = table.ownerDocument.createElement('pre');
    pre.textContent = [...table.rows]
      .map((row) => [...row.cells].map((cell) => (cell.textContent ?? '').trim()).join(' | '))
      .join('\n');
    table.replaceWith(pre);
  }
  return count;
}

function isComplex(table: HTMLTableElement): boolean {
  return [...table.querySelectorAll('[rowspan], [colspan]')].some(
    (element) =>
      (element.hasAttribute('rowspan') && element.getAttribute('rowspan') !== '1') ||
      (element.hasAttribute('colspan') && element.getAttribute('colspan') !== '1'),
  );
}

/**
 * Unwraps tables without a row, keeping their content: the table conversion reads a table's
 * first row and cannot handle one that has none.
 */
export function unwrapEmptyTables(container: Element): void {
  for (const table of [...container.querySelectorAll('table')]) {
    if (table.rows.length === 0) table.replaceWith(...table.childNodes);
  }
}
