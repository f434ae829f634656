// Writes the page document from its template: the module script, the stylesheet and the
// icon link get the hashed asset paths; everything else is kept byte for byte. The page's
// policy admits no inline script, so the template may hold no script but the entry's.

const tagPattern = /<(script|link)\b[^>]*>/gi;
const attributePattern = /([^\s=/>]+)(?:\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'=<>`]+)))?/g;

/** @param {string} template @param {{entry: string, stylesheet: string, icon: string}} assets */
export function pageDocument(template, { entry, stylesheet, icon }) {
  const found = { script: 0, stylesheet: 0, icon: 0 };
  const html = template.replace(tagPattern, (tag, name) => {
    const attributes = parseAttributes(tag.slice(name.length + 1, -1));
    if (name.toLowerCase() === 'script') {
      if (attributes.get('type') !== 'module' || !attributes.has('src')) {
        throw new Error('index.html may hold only the module entry script: the policy refuses inline scripts');
      }
      found.script++;
      return replaceAttribute(tag, 'src', entry);
    }
    const rel = (attributes.get('rel') ?? '').toLowerCase().split(/\s+/);
    if (rel.includes('stylesheet')) {
      found.stylesheet++;
      return replaceAttribute(tag, 'href', stylesheet);
    }
    if (rel.includes('icon')) {
      found.icon++;
      return replaceAttribute(tag, 'href', icon);
    }
    return tag;
  });
  for (const [what, count] of Object.entries(found)) {
    if (count !== 1) throw new Error(`index.html must link exactly one ${what}; it links ${count}`);
  }
  if (/<script\b[^>]*>\s*[^<\s]/i.test(html)) {
    throw new Error('index.html may hold no inline script');
  }
  return html;
}

function parseAttributes(text) {
  const attributes = new Map();
  for (const [, name, ...values] of text.matchAll(attributePattern)) {
    attributes.set(name.toLowerCase(), values.find((value) => value !== undefined) ?? '');
  }
  return attributes;
}

function replaceAttribute(tag, name, value) {
  const pattern = new RegExp(`(\\s${name}\\s*=\\s*)(?:"[^"]*"|'[^']*'|[^\\s"'=<>\`]+)`, 'i');
  if (!pattern.test(tag)) throw new Error(`index.html: ${tag} has no ${name}`);
  return tag.replace(pattern, (_, prefix) => `${prefix}"${value}"`);
}
