import { query } from '../dom';
import { pageTemplate } from './template';

/** The text area of edit mode and the article of read mode, resolved once the template is in. */
export let editor: HTMLTextAreaElement;
export let preview: HTMLElement;

/** Writes the page template into `app` and resolves the two shared element references. */
export function mountTemplate(iconUrl: string): void {
  query('#app').innerHTML = pageTemplate(iconUrl);
  editor = query<HTMLTextAreaElement>('#editor');
  preview = query('#preview');
}
