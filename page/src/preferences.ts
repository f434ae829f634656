// The theme and the font size of the editor and the preview, kept in the page's local storage.

export const PREFERENCES_KEY = 'penvale-preferences';
export const MIN_FONT_SIZE = 12;
export const MAX_FONT_SIZE = 28;
export const DEFAULT_FONT_SIZE = 16;

export interface Preferences {
  theme: unknown;
  fontSize: number;
  [other: string]: unknown;
}

/** The preferences from the stored JSON text; anything unreadable keeps the defaults. */
export function parsePreferences(stored: string | null): Preferences {
  const preferences: Preferences = { theme: 'light', fontSize: DEFAULT_FONT_SIZE };
  if (stored !== null) {
    try {
      const value: unknown = JSON.parse(stored);
      if (value !== null && typeof value === 'object' && !Array.isArray(value)) {
        Object.assign(preferences, value);
      }
    } catch {
      // Not JSON: the defaults stand.
    }
  }
  preferences.fontSize = clampFontSize(Number(preferences.fontSize) || DEFAULT_FONT_SIZE);
  return preferences;
}

export function clampFontSize(size: number): number {
  return Math.min(MAX_FONT_SIZE, Math.max(MIN_FONT_SIZE, size));
}

/** The zoom label: the size against 16 px, in whole percent, a half rounded up. */
export function zoomLabel(fontSize: number): string {
  return `${Math.round((fontSize / DEFAULT_FONT_SIZE) * 100)}%`;
}

export function readPreferences(storage: Storage | null): Preferences {
  let stored: string | null = null;
  try {
    stored = storage?.getItem(PREFERENCES_KEY) ?? null;
  } catch {
    // Storage unavailable: the defaults stand.
  }
  return parsePreferences(stored);
}

export function writePreferences(storage: Storage | null, preferences: Preferences): void {
  try {
    storage?.setItem(PREFERENCES_KEY, JSON.stringify(preferences));
  } catch {
    // A full or refused storage keeps the values in memory only.
  }
}
