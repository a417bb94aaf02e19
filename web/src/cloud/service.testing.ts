// For the cloud client's tests: the test cloud service (see host/cloudService.testing),
// a recorder that keeps what the client reports to telemetry, and sign-in helpers.
import { afterAll, beforeEach, vi } from 'vitest';
import { ADMIN, type CloudService, type UserFields } from '../../../tests/cloud-service/server.mjs';
import { useTestCloudService } from '../host/cloudService.testing';
import { installTelemetryClient, type RecorderClient } from '../telemetry/recorder';
import { cloudLogin } from './session';
import type { CloudSession } from './transport';

export { rejection } from '../host/cloudService.testing';
export { ADMIN };

export interface CloudTestContext {
  readonly service: CloudService;
  readonly telemetry: { [K in keyof RecorderClient]: ReturnType<typeof vi.fn> };
  /** Signs in as the given account, or as the administrator. */
  signIn(username?: string, password?: string): Promise<CloudSession>;
  /** Creates an account directly and signs in with it. */
  userSession(fields: UserFields): Promise<CloudSession>;
}

export function useCloudService(): CloudTestContext {
  const test = useTestCloudService();
  const telemetry = { record: vi.fn(), feature: vi.fn(), error: vi.fn(), operation: vi.fn() };
  beforeEach(() => {
    for (const mock of Object.values(telemetry)) mock.mockReset();
    installTelemetryClient(telemetry);
  });
  afterAll(() => installTelemetryClient(undefined));
  const context: CloudTestContext = {
    get service() {
      return test.service;
    },
    telemetry,
    async signIn(username = ADMIN.username, password = ADMIN.password) {
      const { firstLogin: _, ...session } = await cloudLogin(username, password);
      return session;
    },
    async userSession(fields) {
      test.service.addUsers([fields]);
      return context.signIn(fields.username, fields.password);
    },
  };
  return context;
}
