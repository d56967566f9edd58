import { useEffect } from 'react';
import { useTranslation } from 'react-i18next';
import { Link, useRouteError } from 'react-router-dom';

/**
 * What a route shows when its page throws while rendering: what happened, in the user's
 * language, and a way back to the home page or the canvas list. Saved work is not touched.
 */
export function RouteErrorScreen() {
  const { t } = useTranslation();
  const error = useRouteError();
  useEffect(() => {
    console.error('page failed', error);
  }, [error]);
  const link = 'rounded-md px-4 py-2 text-sm font-medium';
  return (
    <main role="alert" data-route-error className="flex min-h-full w-full flex-col items-center justify-center gap-4 bg-background p-8 text-center text-foreground">
      <p className="text-sm text-muted-foreground">{t('meta.title')}</p>
      <p className="max-w-md text-base">{t('common.pageFailed')}</p>
      <div className="flex flex-wrap justify-center gap-2">
        <Link to="/" data-route-error-home className={`${link} bg-primary text-primary-foreground`}>
          {t('notFound.home')}
        </Link>
        <Link to="/canvas" data-route-error-projects className={`${link} border border-border hover:bg-accent`}>
          {t('canvas.projects')}
        </Link>
      </div>
    </main>
  );
}
