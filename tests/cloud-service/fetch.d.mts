import type { CloudService } from './server.mjs';

export function serviceFetch(service: Pick<CloudService, 'port' | 'ca'>): typeof fetch;
