// The editing area of edit mode. A text area lays out its whole text when it is shown and after
// every key, which takes seconds for a large document; this surface lays out only the lines on
// screen. The rest of the page sees it through a text area's interface: the text with line feeds
// only, the selection in UTF-16 code units, the vertical scroll offset, focus, and the input,
// select, paste and drop events. Changes the page writes itself are no input events.
import type { ChangeSet, StateEffect, Text, Transaction } from '@codemirror/state';
import type { EditorView } from '@codemirror/view';
import { toEditorText } from '../line-endings';
import type { JoinedText } from '../records';
import { changedRange, type ChangedRange } from './changed-range';
import { measureNow } from './codemirror';
import { cm, pageWrite } from './codemirror-code';
import { HeldComposition } from './held-composition';
import { lineMoves } from './line-moves';
import { SplicedText } from './spliced-text';
import { holdNearTop, measureAnew, scrollExactly } from './surface-scroll';
import { selectAll, textAreaKeys } from './text-area-keys';
import { wordSelection } from './word-selection';

type Listener<E> = (event: E) => void;

interface SurfaceEvents {
  /** The user changed the text; `value` and the selection already hold the result. */
  input: Event;
  /** The user moved the caret or selected a range of the text. */
  select: Event;
  /** Called before the surface pastes; a listener that prevents the default takes it over. */
  paste: ClipboardEvent;
  dragover: DragEvent;
  /** Called before the surface drops; a listener that prevents the default takes it over. */
  drop: DragEvent;
}

const byPage = (transactions: readonly Transaction[]) => transactions.some((tr) => tr.annotation(pageWrite));

const PLACEHOLDER = '写下文字，或粘贴网页内容…';
const LABEL = 'Markdown编辑区';

export class EditorSurface {
  readonly element: HTMLElement;
  private view: EditorView | null = null;
  // The surface's text as one string, kept in step with every change instead of being read
  // from the surface's own structure, which would copy the whole text on every key.
  private mirror = new SplicedText('');
  private prepared: PreparedChange | null = null;
  private readonly composition = new HeldComposition();
  private readonly listeners: { [K in keyof SurfaceEvents]: Listener<SurfaceEvents[K]>[] } = {
    input: [],
    select: [],
    paste: [],
    dragover: [],
    drop: [],
  };

  constructor(element: HTMLElement) {
    this.element = element;
    // A middle click pastes the primary selection with no data the page can read, and the
    // surface's own paste would insert that nothing: the browser inserts it itself instead, and
    // the surface reads what it inserted.
    element.addEventListener(
      'paste',
      (event) => {
        if (event.clipboardData?.types.length) return;
        this.emit('paste', event);
        if (!event.defaultPrevented) event.stopPropagation();
      },
      true,
    );
  }

  addEventListener<K extends keyof SurfaceEvents>(type: K, listener: Listener<SurfaceEvents[K]>): void {
    this.listeners[type].push(listener);
  }

  /** The text, every line break a line feed. */
  get value(): string {
    return this.text;
  }

  /** `value` with the parts it is a join of. */
  get joinedValue(): JoinedText {
    return this.mirror.parts;
  }

  /** Replaces the text, changing only the part that differs, so the view keeps its place. */
  set value(value: string) {
    if (value === this.text) return;
    const text = toEditorText(value);
    if (text === this.text) return;
    const prepared = this.prepared;
    let change = prepared?.text === text && prepared.before === this.text ? prepared : toChange(this.text, text);
    this.prepared = null;
    if (this.composition.holding && this.view) {
      // The surface still shows an uncommitted composition the page's text does not hold.
      this.composition.drop();
      change = toChange(this.view.state.doc.toString(), text);
    }
    this.mirror = new SplicedText(text);
    if (!this.view) {
      // The text before was empty: the view starts with the new one rather than changing to it.
      this.create(change.insert);
      return;
    }
    this.view.dispatch({ changes: change, annotations: pageWrite.of(true) });
  }

  /**
   * Replaces ranges of the text, given in order and apart as offsets into it, and nothing else:
   * the selection moves with the text around it. Made once no composition is under way, as the
   * ranges are offsets into the page's text, which holds none of it.
   */
  replaceRanges(ranges: readonly ChangedRange[]): void {
    const changes = cm().ChangeSet.of(ranges, this.text.length);
    applyChanges(this.mirror, changes);
    this.view?.dispatch({ changes, annotations: pageWrite.of(true) });
  }

  /**
   * Resolves once no input method's composition is under way: a change of the line it is in
   * would end it midway.
   */
  async compositionEnded(): Promise<void> {
    while (this.composition.holding || this.view?.compositionStarted) {
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }

  /**
   * Makes ready a large text that `value` is to be given next: what differs from the surface's
   * text is split into lines a slice per task, where `value` would do it in one long task.
   */
  async prepare(value: string): Promise<void> {
    const text = toEditorText(value);
    const before = this.text;
    if (text === before) return;
    const { from, to, insert } = changedRange(before, text);
    if (insert.length <= PREPARE_SLICE) return;
    let doc = cm().Text.empty;
    for (let start = 0; start < insert.length; ) {
      const cut = insert.indexOf('\n', start + PREPARE_SLICE);
      const end = cut < 0 ? insert.length : cut + 1;
      doc = doc.append(toDoc(insert.slice(start, end)));
      start = end;
      await nextTask();
    }
    this.prepared = { before, text, from, to, insert: doc };
  }

  /** Lets go of a text made ready for `value` that no switch is going to use. */
  release(value: string): void {
    if (this.prepared && this.prepared.text === toEditorText(value)) this.prepared = null;
  }

  private get text(): string {
    return this.mirror.value;
  }

  /**
   * The number of line breaks of `text` when it is the text the surface shows, counted
   * without reading it; otherwise undefined.
   */
  lineBreaksIn(text: string): number | undefined {
    if (!this.view || this.hidden || text !== this.text) return undefined;
    return this.view.state.doc.lines - 1;
  }

  get selectionStart(): number {
    return this.view?.state.selection.main.from ?? 0;
  }

  get selectionEnd(): number {
    return this.view?.state.selection.main.to ?? 0;
  }

  /** Selects `start`..`end`, clamped to the text as a text area does; scrolls nothing. */
  setSelectionRange(start: number, end: number): void {
    const length = this.text.length;
    const to = Math.min(Math.max(0, end), length);
    const from = Math.min(Math.max(0, start), to);
    const main = this.view?.state.selection.main;
    if (main && main.from === from && main.to === to) return;
    const selection = cm().EditorSelection.single(from, to);
    this.surface().dispatch({ selection, annotations: pageWrite.of(true) });
  }

  /** Scrolls the selection's end into view, as after an edit the user should see. */
  revealSelection(): void {
    const view = this.view;
    if (!view) return;
    const effects = cm().EditorView.scrollIntoView(view.state.selection.main.head);
    view.dispatch({ effects, annotations: pageWrite.of(true) });
  }

  /**
   * Scrolls the selection's start near the top of the screen with `lines` lines above it, by the
   * surface's own line positions, which know of wrapped lines.
   */
  revealNearTop(lines: number): void {
    const view = this.view;
    if (!view) return;
    const { from } = view.state.selection.main;
    const margin = lines * view.defaultLineHeight;
    const effects = cm().EditorView.scrollIntoView(from, { y: 'start', yMargin: margin });
    view.dispatch({ effects, annotations: pageWrite.of(true) });
    if (!this.hidden) holdNearTop(view, from, margin);
  }

  /** The text offset nearest to a point of the window, or null outside the text. */
  offsetAt(x: number, y: number): number | null {
    return this.view?.posAtCoords({ x, y }) ?? null;
  }

  get scrollTop(): number {
    return this.view?.scrollDOM.scrollTop ?? 0;
  }

  /**
   * Scrolls to an offset in pixels. Lines not yet on screen have estimated heights; once those
   * above the offset are measured the surface would keep the same line at the top, so the offset
   * is set again until it holds.
   */
  set scrollTop(offset: number) {
    scrollExactly(this.surface(), offset);
  }

  /** What is on screen, for `restoreScroll` on the same text; null while nothing shows. */
  scrollSnapshot(): unknown {
    return this.view && !this.hidden ? this.view.scrollSnapshot() : null;
  }

  /** Shows again what `scrollSnapshot` kept. */
  restoreScroll(snapshot: unknown): void {
    const view = this.surface();
    view.dispatch({ effects: snapshot as StateEffect<unknown>, annotations: pageWrite.of(true) });
    measureNow(view);
  }

  /**
   * Measures every line anew after a change of the font size or the theme: the surface would
   * otherwise place clicks by the line heights of the old size until the next scroll.
   */
  remeasure(): void {
    if (this.view) measureAnew(this.view, this.hidden);
  }

  get hidden(): boolean {
    return this.element.hasAttribute('hidden');
  }

  set hidden(hidden: boolean) {
    if (this.hidden === hidden) return;
    // In this engine a hidden element keeps the focus, and keys edit where the page's selection
    // is even without the focus: either would let keys change the text unseen.
    if (hidden && this.view) {
      if (this.view.hasFocus) this.view.contentDOM.blur();
      const selection = document.getSelection();
      if (selection?.anchorNode && this.element.contains(selection.anchorNode)) selection.removeAllRanges();
    }
    this.element.hidden = hidden;
    // Measured while hidden, every line would have no height.
    if (!hidden && this.view) measureNow(this.view);
  }

  /** Runs the surface's code ahead of its first use, which then does not wait for it. */
  loadCode(): void {
    cm();
  }

  get hasFocus(): boolean {
    return this.view?.hasFocus ?? false;
  }

  /** Takes the focus, unless hidden: a hidden editor never has it. */
  focus(): void {
    if (this.hidden) return;
    this.surface().focus();
  }

  // Made on first use: a document opened in read mode never needs it.
  private surface(): EditorView {
    return this.view ?? this.create(toDoc(this.text));
  }

  private create(doc: Text): EditorView {
    const { EditorState, EditorView } = cm();
    const state = EditorState.create({ doc, extensions: this.extensions() });
    const view = new EditorView({ parent: this.element, state });
    this.view = view;
    if (!this.hidden) measureNow(view);
    return view;
  }

  private extensions() {
    const { EditorState, EditorView, dropCursor, keymap, placeholder } = cm();
    return [
      EditorView.lineWrapping,
      // Where dragged text will go, as a text area shows it.
      dropCursor(),
      EditorState.tabSize.of(4),
      placeholder(PLACEHOLDER),
      EditorView.contentAttributes.of({ 'aria-label': LABEL, spellcheck: 'false' }),
      keymap.of(textAreaKeys),
      keymap.of(lineMoves(cm())),
      wordSelection(cm()),
      EditorView.domEventHandlers({
        paste: (event) => this.offer('paste', event),
        dragover: (event) => this.offer('dragover', event),
        // A dropped file that no listener took is not read into the text.
        drop: (event) => this.offer('drop', event) || !!event.dataTransfer?.files.length,
        // "Select All" of the context menu starts its selection on the surface itself; the
        // browser's own would end at the last line laid out.
        selectstart: (event, view) => event.target === view.contentDOM && selectAll(view),
        // With nothing selected a text area copies nothing, where the surface would copy a line.
        copy: (_event, view) => view.state.selection.main.empty,
        cut: (_event, view) => view.state.selection.main.empty,
        // After the surface's own reading of the commit, which it also puts off to a microtask.
        compositionend: (_event, view) => {
          void Promise.resolve().then(() => {
            const changes = this.composition.ended(view);
            if (changes) this.announce(changes);
          });
          return false;
        },
      }),
      EditorView.updateListener.of((update) => {
        // The page's own changes set `text` before they were dispatched.
        if (byPage(update.transactions)) return;
        const changes = this.composition.pass(update);
        if (changes) {
          this.announce(changes);
        } else if (update.selectionSet && !this.composition.holding) {
          // A moved caret is announced too, so that the state kept before the next edit holds
          // where the user was, and undo brings the caret back there.
          this.emit('select', new Event('select'));
        }
      }),
    ];
  }

  private announce(changes: ChangeSet): void {
    if (changes.empty) return;
    applyChanges(this.mirror, changes);
    this.emit('input', new Event('input'));
  }

  // Gives an event to the page's listeners first; true when one of them took it over.
  private offer<K extends 'paste' | 'dragover' | 'drop'>(type: K, event: SurfaceEvents[K]): boolean {
    this.emit(type, event);
    return event.defaultPrevented;
  }

  private emit<K extends keyof SurfaceEvents>(type: K, event: SurfaceEvents[K]): void {
    for (const listener of this.listeners[type]) listener(event);
  }
}

// Large enough that the slices of a prepared text cost less than their tasks' own turns.
const PREPARE_SLICE = 4_000_000;

interface PreparedChange {
  /** The text the change is made to: typing since makes it no longer apply. */
  before: string;
  /** The text once the change is made. */
  text: string;
  from: number;
  to: number;
  insert: Text;
}

function toDoc(text: string): Text {
  return cm().Text.of(text.split('\n'));
}

function toChange(before: string, after: string) {
  const { from, to, insert } = changedRange(before, after);
  return { from, to, insert: toDoc(insert) };
}

const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));

/** Applies `changes` to the text they were made to, the last first so that offsets hold. */
function applyChanges(text: SplicedText, changes: ChangeSet): void {
  const replaced: [number, number, string][] = [];
  changes.iterChanges((fromA, toA, _fromB, _toB, inserted) => replaced.push([fromA, toA, inserted.toString()]));
  for (const [from, to, insert] of replaced.reverse()) text.replace(from, to, insert);
}
