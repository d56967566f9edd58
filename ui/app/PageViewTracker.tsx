import { useEffect } from 'react';
import { useLocation } from 'react-router-dom';

import { trackPageView } from './analytics';

/** Reports the path and query of every location the gated layout shows. */
export function PageViewTracker() {
  const { pathname, search } = useLocation();
  useEffect(() => {
    trackPageView(`${pathname}${search}`);
  }, [pathname, search]);
  return null;
}
