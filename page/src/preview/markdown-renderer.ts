// The read view's Markdown renderer with its code highlighter.
import hljs from 'highlight.js/lib/common';
import MarkdownIt from 'markdown-it';

/**
 * A highlighted code block, or empty text for markdown-it's own escaped block (no language
 * given, or one that highlight.js does not know by name or alias).
 */
export function highlightCode(code: string, language: string): string {
  if (!language || !hljs.getLanguage(language)) return '';
  const { value } = hljs.highlight(code, { language, ignoreIllegals: true });
  return `<pre class="hljs"><code>${value}</code></pre>`;
}

/** Raw HTML in the text stays text; bare web and mail addresses become links. */
export const markdownRenderer = new MarkdownIt('default', {
  html: false,
  linkify: true,
  typographer: false,
  highlight: highlightCode,
});
