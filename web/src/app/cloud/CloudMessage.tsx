/** A message of the cloud dialog or the management page: an error, or a plain status. */
export interface CloudNote {
  /** Already translated. */
  text: string;
  error: boolean;
}

export function CloudMessage({ note, statusClass = 'cloud-status' }: { note: CloudNote; statusClass?: string }) {
  return note.error ? (
    <p className="cloud-error" role="alert">
      {note.text}
    </p>
  ) : (
    <p className={statusClass} role="status">
      {note.text}
    </p>
  );
}
