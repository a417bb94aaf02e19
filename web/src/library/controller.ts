// One library store as the editor sees it: the last scanned catalog, every
// store operation run one at a time, and a rescan after each change.
import { translate, translateMessage } from '../i18n';
import { EMPTY_CATALOG, scanCatalog, type LibraryCatalog } from './catalog';
import { applyLibraryEdits, type LibraryEdit, type LibraryStore } from './types';

export const NO_LIBRARY_MESSAGE = '请先打开节点库目录。';
export const SIGN_IN_FIRST_MESSAGE = '请先登录云端。';
export const RESCAN_FAILED_MESSAGE = '节点库已更改，但重新读取失败。';

export interface LibraryControllerState {
  /** The last successful scan. */
  catalog: LibraryCatalog;
  ready: boolean;
  error?: string;
}

export type LibraryPlanner = (catalog: LibraryCatalog) => readonly LibraryEdit[] | undefined;

export interface LibraryController {
  getState(): LibraryControllerState;
  subscribe(listener: () => void): () => void;
  /** Connects the local store once, when this controller connects itself; a failure only sets `error`. */
  start(): void;
  /** Plans edits against a fresh scan, applies them and scans again. */
  change(planner: LibraryPlanner): Promise<void>;
  /** The connected catalog, in queue order, without scanning. */
  snapshot(): Promise<LibraryCatalog | undefined>;
  reload(): Promise<LibraryCatalog>;
  connect(store: LibraryStore): Promise<LibraryCatalog>;
  /** Swaps the store and keeps the catalog (a renewed cloud session). */
  replaceStore(store: LibraryStore): Promise<void>;
  disconnect(): Promise<void>;
}

/** Edits were applied but the scan after them failed: the library changed all the same. */
export class LibraryRescanError extends Error {}

export function errorMessage(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export interface LibraryControllerOptions {
  /** The store this controller connects itself to (the local one); absent for the cloud controller. */
  openStore?: () => Promise<LibraryStore>;
}

export function createLibraryController({ openStore }: LibraryControllerOptions = {}): LibraryController {
  let state: LibraryControllerState = { catalog: EMPTY_CATALOG, ready: false };
  let connection: { store: LibraryStore; catalog: LibraryCatalog } | null = null;
  let tail: Promise<unknown> = Promise.resolve();
  let started = false;
  const listeners = new Set<() => void>();

  const publish = (patch: Partial<LibraryControllerState>) => {
    state = { ...state, ...patch };
    for (const listener of [...listeners]) listener();
  };

  /** Chains an operation after the previous one; its failure is its caller's alone. */
  const queue = <T>(operation: () => Promise<T>): Promise<T> => {
    const run = tail.then(operation);
    tail = run.catch(() => undefined);
    return run;
  };

  const scanInto = async (store: LibraryStore): Promise<LibraryCatalog> => {
    try {
      const catalog = await scanCatalog(store);
      connection = { store, catalog };
      publish({ catalog, ready: true, error: undefined });
      return catalog;
    } catch (error) {
      // A failed rescan of the connected store keeps its catalog usable.
      publish({ error: errorMessage(error), ready: connection?.store === store ? state.ready : false });
      throw error;
    }
  };

  const controller: LibraryController = {
    getState: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    start() {
      if (!openStore || started) return;
      started = true;
      void queue(async () => {
        if (connection) return;
        try {
          await scanInto(await openStore());
        } catch (error) {
          publish({ error: errorMessage(error) });
        }
      });
    },
    change: (planner) =>
      queue(async () => {
        if (!connection) throw new Error(NO_LIBRARY_MESSAGE);
        const { store } = connection;
        const edits = planner(await scanInto(store));
        if (!edits || edits.length === 0) return;
        let failure: unknown;
        try {
          await applyLibraryEdits(store, edits);
        } catch (error) {
          failure = error;
        }
        try {
          await scanInto(store);
        } catch (error) {
          // The edit's own failure is the one to report when both fail.
          if (failure === undefined) {
            throw new LibraryRescanError(`${translate(RESCAN_FAILED_MESSAGE)} ${translateMessage(errorMessage(error))}`);
          }
        }
        if (failure !== undefined) throw failure;
      }),
    snapshot: () => queue(async () => connection?.catalog),
    reload: () =>
      queue(async () => {
        if (connection) return scanInto(connection.store);
        if (openStore) {
          const store = await openStore().catch((error: unknown) => {
            publish({ error: errorMessage(error) });
            throw error;
          });
          return scanInto(store);
        }
        throw new Error(SIGN_IN_FIRST_MESSAGE);
      }),
    connect: (store) => queue(() => scanInto(store)),
    replaceStore: (store) =>
      queue(async () => {
        if (connection) connection = { store, catalog: connection.catalog };
      }),
    disconnect: () =>
      queue(async () => {
        connection = null;
        publish({ catalog: EMPTY_CATALOG, ready: false, error: undefined });
      }),
  };
  return controller;
}
