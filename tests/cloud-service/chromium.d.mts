import type { CloudService } from './server.mjs';

export function chromiumSwitches(service: Pick<CloudService, 'port' | 'spkiHash'>): string[];
