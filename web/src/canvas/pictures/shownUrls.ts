// The object URLs under which cards show pictures, each with its Blob, so a
// copy of a card (the PNG export's) can show the same pixels under a URL of
// its own after the card let its URL go, and a drawing still shown is known.
const blobs = new Map<string, Blob>();
const showing = new Map<Blob, number>();

export function shownUrl(blob: Blob): string {
  const url = URL.createObjectURL(blob);
  blobs.set(url, blob);
  showing.set(blob, (showing.get(blob) ?? 0) + 1);
  return url;
}

export function releaseShownUrl(url: string): void {
  const blob = blobs.get(url);
  blobs.delete(url);
  URL.revokeObjectURL(url);
  if (!blob) return;
  const count = (showing.get(blob) ?? 1) - 1;
  if (count > 0) showing.set(blob, count);
  else showing.delete(blob);
}

/** The Blob a card shows under this URL, while it shows it. */
export const shownBlob = (url: string): Blob | undefined => blobs.get(url);

/** Whether some card shows this Blob now. */
export const isShown = (blob: Blob): boolean => showing.has(blob);
