// The shell's bridge script as the build embeds it: its files joined inside one function.
import { readFileSync } from 'node:fs';

const shell = new URL('../../src/shell/', import.meta.url);
const files = ['bridge_uploads.js', 'bridge.js'].map((name) => readFileSync(new URL(name, shell), 'utf8'));

export const bridgeScript = `(() => {\n${files.join('\n')}\n})();\n`;
