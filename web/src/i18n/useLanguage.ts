import { useSyncExternalStore } from 'react';
import { currentLanguage, subscribeLanguage, type Language } from './language';

// Re-renders the calling component whenever the interface language changes.
export function useLanguage(): Language {
  return useSyncExternalStore(subscribeLanguage, currentLanguage, currentLanguage);
}
