import { createContext, useContext } from 'react';

export interface ImageContextValue {
  /** File path of the open project when it is a desktop file. */
  projectPath?: string;
  /** Files chosen in a browser for image link paths, keyed by the path exactly as typed. */
  browserFiles: ReadonlyMap<string, File>;
  bindBrowserImage: (path: string, file: File) => void;
  /** Shows an error notification. */
  reportError: (error: unknown) => void;
}

const NO_FILES: ReadonlyMap<string, File> = new Map();

export const DEFAULT_IMAGE_CONTEXT: ImageContextValue = Object.freeze({
  browserFiles: NO_FILES,
  bindBrowserImage: () => {},
  reportError: () => {},
});

/** Provided by the editor root around the whole editor. */
export const ImageContext = createContext<ImageContextValue>(DEFAULT_IMAGE_CONTEXT);

export function useImageContext(): ImageContextValue {
  return useContext(ImageContext);
}
