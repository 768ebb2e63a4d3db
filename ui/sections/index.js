// The nine section cards, in navigation order, and what the frame may ask of them.
import { generalCard } from './general.js';
import { hotkeyCard } from './hotkey.js';
import { microphoneCard } from './microphone.js';
import { languageCard } from './language.js';
import { cleanupCard } from './cleanup.js';
import { dictionaryCard } from './dictionary.js';
import { historyCards } from './history.js';
import { aboutCard } from './about.js';

export const SECTIONS = [
  { id: 'general', title: 'General', hint: 'Account' },
  { id: 'hotkey', title: 'Hotkey', hint: 'Push to talk' },
  { id: 'microphone', title: 'Microphone', hint: 'Input' },
  { id: 'language', title: 'Language', hint: 'Accuracy' },
  { id: 'cleanup', title: 'Cleanup', hint: 'Style' },
  { id: 'dictionary', title: 'Dictionary', hint: 'Names' },
  { id: 'history', title: 'History', hint: 'On this PC' },
  { id: 'privacy', title: 'Privacy', hint: 'Local only' },
  { id: 'about', title: 'About', hint: 'Wisp' },
];

export function buildSections(ctx) {
  const general = generalCard(ctx);
  const hotkey = hotkeyCard(ctx);
  const microphone = microphoneCard(ctx);
  const history = historyCards(ctx);
  const dictionary = dictionaryCard(ctx);
  return {
    cards: [
      general.card, hotkey.card, microphone.card, languageCard(ctx), cleanupCard(ctx),
      dictionary.card, history.historyCard, history.privacyCard, aboutCard(ctx),
    ],
    keyField: general.keyField,
    refreshKeyControls: general.refreshKeyControls,
    refreshDictionary: dictionary.refresh,
    setTestButton: hotkey.setTestButton,
    setMics: microphone.setMics,
    meterTick: microphone.meterTick,
    reloadHistory: history.reload,
  };
}
