// Cloud records for the editor's tests that need a session or a cloud project but no service.
import { CLOUD_SERVICE_URL, type CloudProjectSummary, type CloudSession } from '../../cloud';

export function cloudSummary(fields: Partial<CloudProjectSummary> = {}): CloudProjectSummary {
  return { id: '00000000-0000-4000-8000-00000000000c', name: 'Cloudy', revision: 1, updatedAt: 1_800_000_000, ...fields };
}

export function fakeSession(role: 'admin' | 'user' = 'user'): CloudSession {
  return {
    server: CLOUD_SERVICE_URL,
    token: 'f'.repeat(64),
    user: {
      id: '00000000-0000-4000-8000-0000000000a1',
      username: role === 'admin' ? 'boss' : 'ann',
      role,
      maxProjects: null,
      maxStorageBytes: null,
      active: true,
      createdAt: null,
      loginLockedUntil: null,
      expiresAt: null,
    },
  };
}
