// Texts that name the operating system. The Windows texts are the product's own; on a Linux
// (X11) desktop, where the hook, the key store and the paste are just as real, each text that
// would be false there has a true counterpart. Every such replacement lives in this table.
const WINDOWS = {
  railLine: 'Hold a key anywhere in Windows. Speak. Let go. The words land at the cursor.',
  previewNote: 'This session is not Windows. The global hook, Credential Manager, and paste path run on Windows.',
  accountIntro: 'Your own Groq key stays in Windows Credential Manager. It is never written into the settings file.',
  launchAtStartup: 'Wisp starts in the tray for this Windows user. The settings window stays closed until you open it.',
  hotkeyNote: 'Pick a preset, or click Change and press a chord. Escape cancels. Win-key chords are presets because Windows may not deliver the Win key to this window.',
  microphoneIntro: 'System default follows whichever microphone Windows is using. Pick one to prefer it. If you unplug it, Wisp uses the default and switches back when it returns.',
  micFollowsSystem: 'This follows Windows when you plug or unplug a headset.',
  aboutIntro: 'Push-to-talk dictation for Windows. Hold the hotkey, speak, and the transcript is pasted at the cursor.',
};

const LINUX = {
  ...WINDOWS,
  railLine: 'Hold a key anywhere on the desktop. Speak. Let go. The words land at the cursor.',
  previewNote: null,
  accountIntro: 'Your own Groq key stays in the desktop keyring (Secret Service). It is never written into the settings file.',
  launchAtStartup: 'Wisp starts in the tray when this user signs in to the desktop. The settings window stays closed until you open it.',
  hotkeyNote: 'Pick a preset, or click Change and press a chord. Escape cancels. Win-key chords are presets because the desktop may keep the Win (Super) key from this window.',
  microphoneIntro: 'System default follows whichever microphone the sound server (PulseAudio or PipeWire) is using. Pick one to prefer it. If you unplug it, Wisp uses the default and switches back when it returns.',
  micFollowsSystem: 'This follows the sound server when you plug or unplug a headset.',
  aboutIntro: 'Push-to-talk dictation for Windows and Linux (X11). Hold the hotkey, speak, and the transcript is pasted at the cursor.',
};

// A hosted Linux window speaks of the Linux desktop. The browser preview shows the Windows
// product, with the note that this session is not Windows; a hosted window never shows it.
export function wordingFor(platform, hosted) {
  if (hosted && platform === 'linux') return LINUX;
  const texts = { ...WINDOWS };
  if (hosted || platform === 'windows') texts.previewNote = null;
  return texts;
}
