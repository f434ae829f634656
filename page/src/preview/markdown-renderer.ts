// The read view's Markdown renderer, and a parser of block structure with the same options.
import hljs from 'highlight.js/lib/common';
import MarkdownIt from 'markdown-it';

const options = { html: false, linkify: true, typographer: false } as const;

/**
 * The markup of a code block in a language that highlight.js knows (by name or alias), or empty
 * text for markdown-it's own escaped block. The block is written plain and marked with its
 * language: its colours are worked out off the page's thread, within a time budget, because
 * some grammars take time that grows steeply with the input.
 */
export function highlightCode(code: string, language: string): string {
  if (!language || !hljs.getLanguage(language)) return '';
  const escaped = markdownRenderer.utils.escapeHtml(code);
  return `<pre class="hljs"><code data-highlight="${markdownRenderer.utils.escapeHtml(language)}">${escaped}</code></pre>`;
}

/** Raw HTML in the text stays text; bare web and mail addresses become links. */
export const markdownRenderer = new MarkdownIt('default', { ...options, highlight: highlightCode });

/**
 * The block stage of `markdownRenderer` alone: the same blocks, lines and link definitions,
 * without the cost of inline parsing.
 */
export const blockParser = new MarkdownIt('default', options);
blockParser.core.ruler.enableOnly(['normalize', 'block']);

/** highlight.js's markup of the code, for a language `highlightCode` accepted. */
export function highlightedMarkup(code: string, language: string): string {
  return hljs.highlight(code, { language, ignoreIllegals: true }).value;
}
