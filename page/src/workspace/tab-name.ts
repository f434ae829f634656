import { fileName } from '../path-key';
import type { Tab } from '../tab';

/** The name the tab strip and the titles show. */
export function tabName(tab: Pick<Tab, 'path'>): string {
  return fileName(tab.path) || '未命名';
}
