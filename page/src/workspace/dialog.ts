import { fileName } from '../path-key';
import { query } from '../dom';
import type { SaveChoice } from '../tab-store';
import type { Tab } from '../tab';

export type Choices = ReadonlyArray<readonly [SaveChoice, string]>;

/** Asks one question in the modal dialog; a question while another is open answers "cancel". */
export function confirmChoice(title: string, text: string, choices: Choices): Promise<SaveChoice> {
  const dialog = query<HTMLDialogElement>('#confirm');
  if (dialog.open) return Promise.resolve('cancel');

  query('#confirm-title').textContent = title;
  query('#confirm-text').textContent = text;
  for (const button of dialog.querySelectorAll<HTMLButtonElement>('[data-choice]')) {
    const pair = choices.find(([value]) => value === button.dataset.choice);
    button.hidden = !pair;
    if (pair) button.textContent = pair[1];
  }

  return new Promise((resolve) => {
    const answer = (value: SaveChoice) => {
      dialog.removeEventListener('click', onClick);
      dialog.removeEventListener('cancel', onCancel);
      dialog.removeEventListener('close', onClose);
      if (dialog.open) dialog.close();
      resolve(value);
    };
    const onClick = (event: MouseEvent) => {
      const target = (event.target as Element).closest<HTMLElement>('[data-choice]');
      if (target && dialog.contains(target)) answer(target.dataset.choice as SaveChoice);
    };
    const onCancel = (event: Event) => {
      event.preventDefault();
      answer('cancel');
    };
    // The engine may close a modal dialog by itself (a repeated Escape); that too is "cancel".
    // The close event comes a task later, so the one of the question before can arrive after
    // this question opened: it finds the dialog open and is ignored.
    const onClose = () => {
      if (!dialog.open) answer('cancel');
    };
    dialog.addEventListener('click', onClick);
    dialog.addEventListener('cancel', onCancel);
    dialog.addEventListener('close', onClose);
    dialog.showModal();
  });
}

/** The question before a dirty tab is removed. */
export function askSaveChanges(tab: Tab): Promise<SaveChoice> {
  const name = (tab.path && fileName(tab.path)) || '未命名文档';
  return confirmChoice('保存修改？', `${name} 有尚未保存的内容。`, [
    ['cancel', '取消'],
    ['discard', '不保存'],
    ['save', '保存'],
  ]);
}
