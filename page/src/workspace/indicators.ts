import { renderStatus } from './status';
import { renderTabs } from './tabs';

/** Redraws the tab strip and the status line; what every change of the store shows. */
export function renderIndicators(): void {
  renderTabs();
  renderStatus();
}
