// The page in a real Chromium: the browser preview, a stand-in desktop host, the overlay.
import { after } from 'node:test';
import { stopBrowser } from './harness.js';
import './format_suite.js';
import './preview_suite.js';
import './host_suite.js';
import './overlay_suite.js';

after(stopBrowser);
