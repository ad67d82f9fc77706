'use strict';

// GET /health: liveness probe, also tells where object storage is.

module.exports = function registerHealth(router, service) {
  router.get('/health', () => ({ status: 'ok', s3: service.s3.url }));
};
