// The cloud service client: transport, errors, reply records and one function per endpoint.
export { CLOUD_SERVICE_URL } from '../host';
export {
  changeCloudPassword,
  cloudLogin,
  cloudLogout,
  fetchCloudSession,
  type CloudLogin,
} from './session';
export { deleteCloudProject, listCloudProjects, openCloudProject, saveCloudProject, type OpenedCloudProject } from './projects';
export { readSavedLibrary, writeSavedLibrary } from './library';
export {
  createCloudUser,
  createCloudUsers,
  deleteCloudUser,
  fetchLoginHistory,
  fetchUserDirectory,
  readIpAllowlist,
  updateCloudUser,
  updateCloudUsers,
  USER_BATCH_SIZE,
  writeIpAllowlist,
  type BatchCloudUser,
  type CloudUserChanges,
  type LoginHistoryParams,
  type NewCloudUser,
  type UserBatchSettings,
} from './admin';
export { importUsers, type ImportOutcome, type ImportRow, type ImportServerError } from './importUsers';
export { parseUserImport, type ImportLineError } from './parseUserImport';
export { epochToZonedText, zonedTextToEpoch } from './wallTime';
export * from './loginHistory';
export * from './userDirectory';
export * from './userForm';
export { BYTES_PER_MIB, parseProjectQuota, parseStorageQuota } from './quotas';
export { recordProjectScale } from './projectScale';
export { CloudError, isCloudErrorBody, type CloudClientCode, type CloudErrorBody } from './errors';
export { cloudRequest, sessionRequest, validateCloudReply, type CloudSession } from './transport';
export { cloudOperation } from './endpoints';
export {
  LOGIN_RESULTS,
  MAX_PROJECT_QUOTA,
  type CloudProjectSummary,
  type CloudUser,
  type LoginHistoryEntry,
  type LoginHistoryPage,
  type LoginResult,
  type SavedLibrary,
  type SessionUser,
  type UserBatchResult,
  type UserDirectory,
} from './schemas';
