// The object URLs under which cards show pictures: one per Blob, however many
// cards show it (the engine then holds its bytes and decoded pixels once), let
// go when the last card does. A copy of a card (the PNG export's) finds the
// Blob behind a URL, to show the same pixels under a URL of its own after the
// card let its URL go.
const byBlob = new Map<Blob, { url: string; holders: number }>();
const byUrl = new Map<string, Blob>();

export function shownUrl(blob: Blob): string {
  const shown = byBlob.get(blob);
  if (shown) {
    shown.holders += 1;
    return shown.url;
  }
  const url = URL.createObjectURL(blob);
  byBlob.set(blob, { url, holders: 1 });
  byUrl.set(url, blob);
  return url;
}

/** Lets go of one hold on a URL from shownUrl; the last revokes it. */
export function releaseShownUrl(url: string): void {
  const blob = byUrl.get(url);
  const shown = blob && byBlob.get(blob);
  if (!blob || !shown) return;
  shown.holders -= 1;
  if (shown.holders > 0) return;
  byBlob.delete(blob);
  byUrl.delete(url);
  URL.revokeObjectURL(url);
}

/** The Blob a card shows under this URL, while it shows it. */
export const shownBlob = (url: string): Blob | undefined => byUrl.get(url);

/** Whether some card shows this Blob now. */
export const isShown = (blob: Blob): boolean => byBlob.has(blob);
