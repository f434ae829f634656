// Lets node's test runner import the page's TypeScript modules directly.
import { register } from 'node:module';

register('./ts-hooks.mjs', import.meta.url);
