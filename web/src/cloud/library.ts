// The signed-in user's saved node library, read and written whole.
import { CloudError, SERVER_UPGRADE_MESSAGE } from './errors';
import { savedLibrarySchema, type SavedLibrary } from './schemas';
import { sessionRequest, validateCloudReply, type CloudSession } from './transport';

async function savedLibrary(session: CloudSession, library?: SavedLibrary): Promise<SavedLibrary> {
  try {
    const value = library ? await sessionRequest(session, 'library/saved', 'PUT', library) : await sessionRequest(session, 'library/saved');
    return validateCloudReply(savedLibrarySchema, value);
  } catch (error) {
    // A server without the route has no saved library at all.
    if (error instanceof CloudError && error.status === 404) {
      throw new CloudError('SERVER_UPGRADE_REQUIRED', SERVER_UPGRADE_MESSAGE, 404);
    }
    throw error;
  }
}

export function readSavedLibrary(session: CloudSession): Promise<SavedLibrary> {
  return savedLibrary(session);
}

export function writeSavedLibrary(session: CloudSession, library: SavedLibrary): Promise<SavedLibrary> {
  return savedLibrary(session, library);
}
