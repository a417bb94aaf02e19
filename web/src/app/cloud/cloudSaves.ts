// The cloud saves under way. Leaving the page would cut one off, and the work
// it saves is kept nowhere else: a close of the window waits for them.

export interface CloudSaves {
  /** Counts the save as under way until it settles; answers it unchanged. */
  track<T>(save: Promise<T>): Promise<T>;
  underWay(): boolean;
  /**
   * Settles once no save is under way. Each save's caller awaited it first, so
   * by then it has marked the project saved (or not).
   */
  settled(): Promise<void>;
  /** Told when a save starts or ends. */
  subscribe(listener: () => void): () => void;
}

export function createCloudSaves(): CloudSaves {
  const saves = new Set<Promise<unknown>>();
  const listeners = new Set<() => void>();
  const notify = () => [...listeners].forEach((listener) => listener());
  return {
    track(save) {
      saves.add(save);
      notify();
      const done = () => {
        saves.delete(save);
        notify();
      };
      save.then(done, done);
      return save;
    },
    underWay: () => saves.size > 0,
    async settled() {
      // A save started meanwhile is waited for too.
      while (saves.size > 0) await Promise.allSettled([...saves]);
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
