import { query } from './dom';
import { state } from './page-state';
import {
  clampFontSize,
  DEFAULT_FONT_SIZE,
  MAX_FONT_SIZE,
  MIN_FONT_SIZE,
  writePreferences,
  zoomLabel,
} from './preferences';
import { editor } from './workspace/elements';

export function pageStorage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

/** Applies the preferences to the page and stores them. */
export function applyPreferences(): void {
  const { preferences } = state;
  const root = document.documentElement;
  root.setAttribute('data-theme', String(preferences.theme));
  root.style.setProperty('--font-size', `${preferences.fontSize}px`);
  query('#zoom-reset').textContent = zoomLabel(preferences.fontSize);
  writePreferences(pageStorage(), preferences);
  editor?.remeasure();
}

function setFontSize(size: number): void {
  state.preferences.fontSize = clampFontSize(size);
  applyPreferences();
}

export function wirePreferenceButtons(): void {
  query('#theme').addEventListener('click', () => {
    state.preferences.theme = state.preferences.theme === 'dark' ? 'light' : 'dark';
    applyPreferences();
  });
  query('#zoom-in').addEventListener('click', () =>
    setFontSize(Math.min(MAX_FONT_SIZE, state.preferences.fontSize + 1)),
  );
  query('#zoom-out').addEventListener('click', () =>
    setFontSize(Math.max(MIN_FONT_SIZE, state.preferences.fontSize - 1)),
  );
  query('#zoom-reset').addEventListener('click', () => setFontSize(DEFAULT_FONT_SIZE));
}
