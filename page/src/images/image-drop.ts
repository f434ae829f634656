// Image files chosen with the format bar's image button or dropped on the editor by the web view.
import { query } from '../dom';
import { store } from '../page-store';
import { editor } from '../workspace/elements';
import { insertImageFile } from './insert-image';

/** Allows drops on the editor; a drop holding an image inserts every dropped file in turn. */
export async function onEditorDrop(event: DragEvent): Promise<void> {
  if (event.type !== 'drop') {
    event.preventDefault();
    return;
  }
  const files = [...(event.dataTransfer?.files ?? [])];
  if (!files.some((file) => file.type.startsWith('image/'))) return;
  event.preventDefault();
  for (const file of files) await insertImageFile(file, store.active);
}

export function wireImageInput(): void {
  const input = query<HTMLInputElement>('#image-input');
  query('#insert-image').addEventListener('click', () => input.click());
  input.addEventListener('change', () => {
    const file = input.files?.[0];
    if (file) void insertImageFile(file, store.active);
    input.value = '';
  });
}

export function wireEditorDrop(): void {
  editor.addEventListener('dragover', (event) => void onEditorDrop(event));
  editor.addEventListener('drop', (event) => void onEditorDrop(event));
}
