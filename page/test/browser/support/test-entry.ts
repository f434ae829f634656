// The page as built for the browser suite: the real entry script, plus a handle on the page's
// state so that a test can stand in for the editor tools that change a tab's text, and on the
// read view's piece sizes and margins so that a test can have short documents cut.
import '../../../src/main';
import { state } from '../../../src/page-state';
import { store } from '../../../src/page-store';
import { viewMargins } from '../../../src/preview/follow-screen';
import { laidOutWhole, pieceSizes } from '../../../src/preview/layout';
import { editor } from '../../../src/workspace/elements';
import { extensions } from '../../../src/workspace/extensions';

(window as unknown as { __penvale: unknown }).__penvale = { store, state, extensions, pieceSizes, viewMargins, laidOutWhole, editor };
