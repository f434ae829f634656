import type { Layout } from './layout-pieces';

let active: Layout | null = null;

/** The layout `#preview` shows, if any; it may have been overtaken (see `isActive`). */
export function activeLayout(): Layout | null {
  return active;
}

export function setActiveLayout(layout: Layout | null): void {
  active = layout;
}

export function isActive(layout: Layout): boolean {
  return active === layout && layout.current();
}

/** The active layout while it is still the one on view. */
export function currentLayout(): Layout | null {
  return active && isActive(active) ? active : null;
}
