import { query } from '../dom';
import { EditorSurface } from './editor-surface';
import { pageTemplate } from './template';

/** The editing area of edit mode and the article of read mode, made once the template is in. */
export let editor: EditorSurface;
export let preview: HTMLElement;

/** Writes the page template into `app` and resolves the two shared element references. */
export function mountTemplate(iconUrl: string): void {
  query('#app').innerHTML = pageTemplate(iconUrl);
  editor = new EditorSurface(query('#editor'));
  preview = query('#preview');
}
