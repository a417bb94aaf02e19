import { useEffect, useState } from 'react';

/** Narrow windows and touch screens get the compact layout. */
export const compactLayoutQuery = '(max-width: 980px), (pointer: coarse)';

function matchesCompact(): boolean {
  if (typeof window === 'undefined' || typeof window.matchMedia !== 'function') return false;
  return window.matchMedia(compactLayoutQuery).matches;
}

/** Whether the compact layout applies, read at first draw and followed afterwards. */
export function useCompactLayout(): boolean {
  const [compact, setCompact] = useState(matchesCompact);
  useEffect(() => {
    if (typeof window.matchMedia !== 'function') return;
    const query = window.matchMedia(compactLayoutQuery);
    const follow = () => setCompact(query.matches);
    // The query may have changed between the first draw and this effect.
    follow();
    query.addEventListener('change', follow);
    return () => query.removeEventListener('change', follow);
  }, []);
  return compact;
}
