// For tests: the test cloud service in this process, with fetch routed to it
// and its state reset before every test.
import { afterAll, beforeAll, beforeEach, vi } from 'vitest';
import { serviceFetch } from '../../../tests/cloud-service/fetch.mjs';
import { startCloudService, type CloudService } from '../../../tests/cloud-service/server.mjs';

export function useTestCloudService(): { readonly service: CloudService } {
  let service: CloudService | undefined;
  beforeAll(async () => {
    service = await startCloudService();
    vi.stubGlobal('fetch', serviceFetch(service));
  });
  afterAll(async () => {
    vi.unstubAllGlobals();
    await service?.close();
  });
  beforeEach(() => service?.reset());
  return {
    get service() {
      if (!service) throw new Error('the test service is not started yet');
      return service;
    },
  };
}

/** The error a promise rejects with; fails the test when it resolves. */
export async function rejection(promise: Promise<unknown>): Promise<{ code?: string; message: string; status?: number; name: string }> {
  try {
    await promise;
  } catch (error) {
    return error as { code?: string; message: string; status?: number; name: string };
  }
  throw new Error('expected a rejection');
}
