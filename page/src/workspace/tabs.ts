import { query } from '../dom';
import { store } from '../page-store';
import { isDirty } from '../tab';
import { tabName } from './tab-name';

/** Rebuilds the tab strip from the store. Its clicks are handled on the strip (`wireTabStrip`). */
export function renderTabs(): void {
  const strip = query('#tabs');
  strip.replaceChildren(
    ...store.tabs.map((tab) => {
      const active = tab.id === store.activeId;
      const element = document.createElement('div');
      element.className = active ? 'tab active' : 'tab';
      element.setAttribute('role', 'tab');
      element.setAttribute('aria-selected', String(active));
      element.dataset.id = tab.id;
      element.title = tab.path || '未命名文档';

      const name = document.createElement('button');
      name.className = 'tab-name';
      name.textContent = (isDirty(tab) ? '● ' : '') + tabName(tab);

      const close = document.createElement('button');
      close.className = 'tab-close';
      close.textContent = '×';
      close.title = '关闭标签';

      element.append(name, close);
      return element;
    }),
  );
}
