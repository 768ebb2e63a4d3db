// Lint for the page: the desktop shell's webview is Chromium 102, much older than the
// Chromium the tests run in, so syntax stops at ES2022 and browser APIs are checked against
// "chrome 102" (package.json's browserslist) by eslint-plugin-compat.
import js from '@eslint/js';
import compat from 'eslint-plugin-compat';
import globals from 'globals';

export default [
  js.configs.recommended,
  {
    files: ['ui/**/*.js'],
    ...compat.configs['flat/recommended'],
    languageOptions: {
      ecmaVersion: 2022,
      sourceType: 'module',
      globals: { ...globals.browser },
    },
    rules: {
      ...compat.configs['flat/recommended'].rules,
      // Built-ins newer than Chromium 102 that the compatibility data does not flag.
      'no-restricted-properties': ['error',
        ...[['Object', 'groupBy'], ['Map', 'groupBy'], ['Promise', 'withResolvers'], ['Array', 'fromAsync']]
          .map(([object, property]) => ({ object, property, message: 'Not in Chromium 102.' }))],
    },
  },
  {
    files: ['tests/ui/**/*.js', 'tests/shell/**/*.js', 'bench/**/*.js', 'eslint.config.js'],
    languageOptions: {
      ecmaVersion: 'latest',
      sourceType: 'module',
      // Functions handed to page.evaluate run in the page.
      globals: { ...globals.node, ...globals.browser },
    },
  },
];
